field look=(look (face (rgb 20. 60. 96.)) (edge (rgb 100. 100. 100.) size=3.)) string="Holiday" horizontal=center vertical=center
