field look=(look (face (rgb 92. 92. 92.)) (edge (rgb 47. 78. 66.) type=outer size=2.)) string="Thank You" horizontal=center vertical=center
