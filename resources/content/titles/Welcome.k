field look=(look (face (rgb 18. 78. 66.)) (edge (rgb 96. 96. 96.) type=outer size=2.)) string="Welcome" horizontal=center vertical=center
