field look=(look (face (rgb 100. 70. 0.)) (edge (rgb 10. 10. 10.) type=outer size=4.)) string="Road Trip" horizontal=center vertical=center
